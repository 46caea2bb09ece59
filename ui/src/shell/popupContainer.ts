// Where antd draws a popup (select lists, tooltips, menus): inside the scrolling area that
// holds its field, so the popup scrolls with the field instead of floating over the page.
// A scrolling area opts in with the attribute below and must be position: relative, the frame
// antd places the popup in. Popups of fields outside such an area go to the document body.
const POPUP_AREA_ATTRIBUTE = "data-popup-area";

export function popupContainer(trigger?: HTMLElement): HTMLElement {
  return trigger?.closest<HTMLElement>(`[${POPUP_AREA_ATTRIBUTE}]`) ?? document.body;
}

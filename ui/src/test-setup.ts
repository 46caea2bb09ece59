import "@testing-library/jest-dom/vitest";

// jsdom lacks the layout APIs that antd and the virtual list probe for.
if (!window.matchMedia) {
  window.matchMedia = (query: string) =>
    ({
      matches: false,
      media: query,
      onchange: null,
      addListener: () => {},
      removeListener: () => {},
      addEventListener: () => {},
      removeEventListener: () => {},
      dispatchEvent: () => false,
    }) as MediaQueryList;
}

if (!("ResizeObserver" in window)) {
  class ResizeObserverStub {
    observe() {}
    unobserve() {}
    disconnect() {}
  }
  (window as unknown as { ResizeObserver: unknown }).ResizeObserver =
    ResizeObserverStub;
}

import { configure } from "@testing-library/react";

configure({ asyncUtilTimeout: 5000 });

// Notifications live outside the rendered tree: close the ones a test left open
// and wait until they are gone, so the next test starts with none on screen.
afterEach(async () => {
  if (!document.querySelector(".ant-notification-notice")) return;
  const { notification } = await import("antd");
  notification.destroy();
  for (let i = 0; i < 100 && document.querySelector(".ant-notification-notice"); i++) {
    await new Promise((r) => setTimeout(r, 20));
  }
});

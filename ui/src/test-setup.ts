import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/react";
import { ConfigProvider, notification } from "antd";
import { actWrapper as wrapMessages } from "antd/lib/message";
import { actWrapper as wrapNotifications } from "antd/lib/notification";
import { act, createElement } from "react";
import { fakeHost } from "./host/fakeHost";
import { ENGINEER_MODE, setStationMode } from "./recipes/stationMode";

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

configure({ asyncUtilTimeout: 5000 });

// antd's notification and message APIs render into roots of their own: let them
// wrap their renders in act() like a test's own updates (not while a waitFor
// polls, which turns act off), and draw without motion so that no animation
// frame changes a tree after a test step.
const actWhenTesting = (render: () => void) =>
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT ? act(render) : render();
wrapNotifications(actWhenTesting);
wrapMessages(actWhenTesting);
ConfigProvider.config({
  holderRender: (holder) => createElement(ConfigProvider, { theme: { token: { motion: false } } }, holder),
});

// Every test starts with an empty in-memory window host behind the bridge client, on a
// station in engineer mode (as the backend answers for a station never locked).
beforeEach(() => {
  fakeHost.reset();
  setStationMode(ENGINEER_MODE);
});

// Notifications live outside the rendered tree: close the ones a test left open
// and wait until they are gone, so the next test starts with none on screen.
afterEach(async () => {
  if (!document.querySelector(".ant-notification-notice")) return;
  notification.destroy();
  for (let i = 0; i < 100 && document.querySelector(".ant-notification-notice"); i++) {
    await new Promise((r) => setTimeout(r, 20));
  }
});

import { App as AntApp, ConfigProvider } from "antd";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router-dom";
import App from "./App";
// The bridge client is in place (window.__quarnHost) from the start, before a page's
// own code has loaded.
import "./host";
import "./shell/i18n";
import { popupContainer } from "./shell/popupContainer";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <ConfigProvider getPopupContainer={popupContainer}>
      <AntApp>
        <BrowserRouter>
          <App />
        </BrowserRouter>
      </AntApp>
    </ConfigProvider>
  </StrictMode>,
);

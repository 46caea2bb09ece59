import { Menu } from "antd";
import { lazy, Suspense, useEffect, useLayoutEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import BurnPage from "../burn/BurnPage";
import { useRetryRequests } from "../burn/useRetryRequests";
import { invoke, platformName } from "../host";
import { Commands } from "../host/commands";
import LanguageSwitcher from "../pages/LanguageSwitcher";
import { getRecordsStatus } from "../records/api";
import { operatorView, pagesShown } from "../recipes/operatorView";
import { refreshStationMode, useStationMode } from "../recipes/stationMode";
import logger from "./logger";
import { readStoredLogLevel } from "./storedLogLevel";
import "./MainLayout.css";

// The window opens on the burn page; the history, settings and drivers pages (antd's table among
// their code) load when first chosen, so their code is not parsed and run at start.
const SettingsPage = lazy(() => import("../pages/SettingsPage"));
const DriversPage = lazy(() => import("../pages/DriversPage"));
const HistoryPage = lazy(() => import("../pages/HistoryPage"));
const LinePage = lazy(() => import("../pages/LinePage"));
const RecipesPage = lazy(() => import("../recipes/RecipesPage"));

export type NavKey = "burn" | "history" | "line" | "recipes" | "settings" | "drivers";

export default function MainLayout() {
  useRetryRequests();
  const { t } = useTranslation();
  const [selected, setSelected] = useState<NavKey>("burn");
  // The whole version line: " v" + version, or "Unknown".
  const [version, setVersion] = useState<string>("");
  const [onWindows, setOnWindows] = useState(false);
  // A locked station (kept by the backend) shows no recipes, settings or drivers page.
  const shown = pagesShown(operatorView(useStationMode()), onWindows);
  const page: NavKey =
    selected === "burn" || selected === "history" || selected === "line" || shown[selected] ? selected : "burn";

  // The document's own frame (index.html) gives way to this one in the same frame.
  useLayoutEffect(() => document.getElementById("start-frame")?.remove(), []);

  useEffect(() => {
    const level = readStoredLogLevel();
    if (level !== null) logger.setLevel(level);
    let live = true;
    invoke(Commands.getAppVersion)
      .then((v) => {
        if (!live) return;
        logger.info("Version:", v);
        setVersion(` v${String(v)}`);
      })
      .catch((e) => {
        console.error("Failed to fetch version:", e);
        if (live) setVersion("Unknown");
      });
    platformName()
      .then((name) => {
        if (live) setOnWindows(typeof name === "string" && name.startsWith("Win"));
      })
      .catch((e) => logger.error("Failed to read platform name:", e));
    // The records' sender starts with the first records command: asking for the state here
    // sends what an earlier session left unsent from the start, not only once a page asks.
    getRecordsStatus().catch((e) => logger.debug("Records state not read:", e));
    void refreshStationMode();
    return () => {
      live = false;
    };
  }, []);

  const items = [
    { key: "burn", label: t("navigation.burn") },
    { key: "history", label: t("navigation.history") },
    { key: "line", label: t("line.nav") },
    ...(shown.recipes ? [{ key: "recipes", label: t("recipes.navigation") }] : []),
    ...(shown.settings ? [{ key: "settings", label: t("navigation.settings") }] : []),
    ...(shown.drivers ? [{ key: "drivers", label: t("navigation.drivers") }] : []),
  ];

  return (
    <div className="main-layout">
      <aside className="main-sidebar">
        <div className="main-logo">
          <h1 className="main-brand">Quarn</h1>
          <div className="main-version" data-testid="app-version">
            {version}
          </div>
        </div>
        <nav className="main-nav">
          <Menu
            mode="inline"
            selectedKeys={[page]}
            items={items}
            onClick={({ key }) => setSelected(key as NavKey)}
          />
        </nav>
        <div className="main-footer">
          <LanguageSwitcher />
        </div>
      </aside>
      <main className="main-content" data-popup-area>
        {page === "burn" && <BurnPage />}
        <Suspense fallback={null}>
          {page === "history" && <HistoryPage />}
          {page === "line" && <LinePage />}
          {page === "recipes" && <RecipesPage />}
          {page === "settings" && <SettingsPage />}
          {page === "drivers" && <DriversPage />}
        </Suspense>
      </main>
    </div>
  );
}

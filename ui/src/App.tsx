import { lazy, Suspense } from "react";
import { Route, Routes } from "react-router-dom";
import { Contract } from "./host/protocol";

// One bundle per route: the progress window loads no burn page, the main window
// no progress window. Each window fetches only its own page's code.
const MainLayout = lazy(() => import("./shell/MainLayout"));
const LogsPage = lazy(() => import("./progress/LogsPage"));

export default function App() {
  return (
    <Suspense fallback={null}>
      <Routes>
        <Route path={Contract.routes.main} element={<MainLayout />} />
        <Route path={Contract.routes.logWindow} element={<LogsPage />} />
      </Routes>
    </Suspense>
  );
}

import { lazy, Suspense } from "react";
import { Route, Routes } from "react-router-dom";

// One bundle per route: the progress window loads no burn page, the main window
// no progress window. Each window fetches only its own page's code.
const MainLayout = lazy(() => import("./shell/MainLayout"));
const LogsPage = lazy(() => import("./progress/LogsPage"));

export default function App() {
  return (
    <Suspense fallback={null}>
      <Routes>
        <Route path="/" element={<MainLayout />} />
        <Route path="/log-window" element={<LogsPage />} />
      </Routes>
    </Suspense>
  );
}

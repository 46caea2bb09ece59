import { Route, Routes } from "react-router-dom";
import { Contract } from "./host/protocol";
import LogsPage from "./progress/LogsPage";
import MainLayout from "./shell/MainLayout";

export default function App() {
  return (
    <Routes>
      <Route path={Contract.routes.main} element={<MainLayout />} />
      <Route path={Contract.routes.logWindow} element={<LogsPage />} />
    </Routes>
  );
}

import { Route, Routes } from "react-router-dom";
import LogsPage from "./progress/LogsPage";
import MainLayout from "./shell/MainLayout";

export default function App() {
  return (
    <Routes>
      <Route path="/" element={<MainLayout />} />
      <Route path="/log-window" element={<LogsPage />} />
    </Routes>
  );
}

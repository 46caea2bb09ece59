/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import antdStyles, { MAIN_WINDOW, PROGRESS_WINDOW } from "./antd-styles";
import routePreload from "./route-preload";

export default defineConfig({
  plugins: [
    react(),
    // The document carries the antd styles the windows show at start (see antd-styles.ts).
    antdStyles([MAIN_WINDOW, PROGRESS_WINDOW]),
    // The main window fetches its page's code while the entry loads (see route-preload.ts).
    routePreload("/", "/src/shell/MainLayout.tsx"),
  ],
  base: "/",
  build: {
    outDir: "dist",
    sourcemap: false,
    emptyOutDir: true,
    chunkSizeWarningLimit: 2000,
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["./src/test-setup.ts"],
    css: false,
    // The machine is shared; component tests can be slow under load.
    testTimeout: 30000,
    include: ["src/**/*.test.{ts,tsx}"],
  },
});

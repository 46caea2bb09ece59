/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import antdStyles, { MAIN_WINDOW, PROGRESS_WINDOW } from "./antd-styles";

export default defineConfig({
  plugins: [
    react(),
    // Each window's document carries the antd styles it shows at start (see antd-styles.ts).
    antdStyles({ "index.html": MAIN_WINDOW, "log-window.html": PROGRESS_WINDOW }),
  ],
  base: "/",
  build: {
    outDir: "dist",
    sourcemap: false,
    emptyOutDir: true,
    chunkSizeWarningLimit: 2000,
    rolldownOptions: {
      // One document per window, both running the same interface: the host serves
      // log-window.html for the progress window's route "/log-window".
      input: { main: "index.html", "log-window": "log-window.html" },
    },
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

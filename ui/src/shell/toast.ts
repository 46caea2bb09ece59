import { notification } from "antd";
import type { ReactNode } from "react";

export type ToastPlacement =
  | "top"
  | "topLeft"
  | "topRight"
  | "bottom"
  | "bottomLeft"
  | "bottomRight";

/** Positions as callers name them ("top-right") mapped to antd's placements. */
const PLACEMENTS: Record<string, ToastPlacement> = {
  top: "top",
  "top-left": "topLeft",
  "top-right": "topRight",
  bottom: "bottom",
  "bottom-left": "bottomLeft",
  "bottom-right": "bottomRight",
  topLeft: "topLeft",
  topRight: "topRight",
  bottomLeft: "bottomLeft",
  bottomRight: "bottomRight",
};

type ToastType = "error" | "success" | "info" | "warning";

// Every toast reuses one key, so showing one replaces the one still shown.
const TOAST_KEY = "quarn-toast";

export function toastText(message: unknown): string {
  if (message instanceof Error) return message.message;
  if (typeof message === "string") return message;
  if (message === undefined) return "";
  if (message !== null && typeof message === "object") {
    try {
      return JSON.stringify(message);
    } catch {
      return String(message);
    }
  }
  return String(message);
}

function show(
  type: ToastType,
  message: unknown,
  duration = 3000,
  position = "top-right",
  offset = 0,
  closable = true,
): void {
  const placement = PLACEMENTS[position] ?? "topRight";
  notification.destroy(TOAST_KEY);
  notification.config({ top: offset, bottom: offset, maxCount: 1 });
  notification[type]({
    key: TOAST_KEY,
    message: toastText(message) as ReactNode,
    duration: duration / 1000,
    placement,
    closable,
    ...(closable ? {} : { closeIcon: null }),
  });
}

export const toast = {
  error: (message: unknown, duration?: number, position?: string, offset?: number, closable?: boolean) =>
    show("error", message, duration, position, offset, closable),
  success: (message: unknown, duration?: number, position?: string, offset?: number, closable?: boolean) =>
    show("success", message, duration, position, offset, closable),
  info: (message: unknown, duration?: number, position?: string, offset?: number, closable?: boolean) =>
    show("info", message, duration, position, offset, closable),
  warning: (message: unknown, duration?: number, position?: string, offset?: number, closable?: boolean) =>
    show("warning", message, duration, position, offset, closable),
};

export default toast;

// Build step: antd writes its components' CSS in the browser when they first render
// (CSS-in-JS), and at start that is most of a window's first render. Here the components
// a window shows at start are rendered once at build time, and their CSS goes into that
// window's document together with antd's map of what it covers; antd then skips
// generating those styles at run time. Components not listed still get their styles
// generated in the browser the first time they are shown.
import { createRequire } from "node:module";
import path from "node:path";
import type { ReactElement } from "react";
import type { Plugin } from "vite";

type Antd = typeof import("antd");
type CreateElement = typeof import("react").createElement;

/** What a window shows at start, by its document. */
export type WindowComponents = (antd: Antd, h: CreateElement) => ReactElement[];

export const MAIN_WINDOW: WindowComponents = (antd, h) => {
  const { AutoComplete, Button, Card, Checkbox, Col, Collapse, Dropdown, Form, Input } = antd;
  const { InputNumber, Menu, Row, Select, Space, Tooltip, Typography, notification } = antd;
  return [
    h(Menu, { items: [{ key: "burn", label: "burn" }] }),
    h(Collapse, { items: [{ key: "1", label: "a", children: "b" }] }),
    h(Form, null, h(Form.Item, { label: "a" }, h(Input))),
    h(Row, null, h(Col, { span: 12 })),
    h(Space, null, h(Button, { type: "primary" }, "a"), h(Input, { allowClear: true, prefix: "a" })),
    h(Space.Compact, null, h(Input), h(Button, null, "a")),
    h(InputNumber),
    h(Select),
    h(Select._InternalPanelDoNotUseOrYouWillBeFired),
    h(AutoComplete),
    h(Checkbox),
    h(Typography.Text, null, "a"),
    h(Tooltip._InternalPanelDoNotUseOrYouWillBeFired, { title: "a" }),
    h(Dropdown, { menu: { items: [] } }, h("span")),
    h(notification._InternalPanelDoNotUseOrYouWillBeFired),
    h(Card),
  ];
};

export const PROGRESS_WINDOW: WindowComponents = (antd, h) => [
  h(antd.Progress, { percent: 1 }),
  h(antd.Input, { allowClear: true, prefix: "a" }),
  h(antd.Button, { type: "primary", danger: true }, "a"),
];

/** The CSS, with antd's map of what it covers, of `components` under the application's providers. */
export function renderAntdStyles(components: WindowComponents): string {
  // antd's styles and class names differ between development and production builds.
  if (process.env.NODE_ENV !== "production") throw new Error("antd styles are rendered for production only");
  const require = createRequire(import.meta.url);
  const React = require("react") as typeof import("react");
  const { renderToString } = require("react-dom/server") as typeof import("react-dom/server");
  const cssinjs = require("@ant-design/cssinjs") as typeof import("@ant-design/cssinjs");
  const antd = require("antd") as Antd;
  const h = React.createElement;
  const cache = cssinjs.createCache();
  // The same providers as src/main.tsx: the styles depend on the theme.
  renderToString(
    h(cssinjs.StyleProvider, { cache }, h(antd.ConfigProvider, null, h(antd.App, null, ...components(antd, h)))),
  );
  return cssinjs.extractStyle(cache, true);
}

/**
 * Puts the CSS of each document's components first in its head, where antd puts the
 * styles it generates, so the application's own CSS still comes after it (production
 * builds). It follows the character set declaration, which must come early.
 */
export default function antdStyles(documents: Record<string, WindowComponents>): Plugin {
  return {
    name: "quarn-antd-styles",
    apply: "build",
    transformIndexHtml(html, context) {
      const components = documents[path.basename(context.filename)];
      if (!components) return;
      const css = renderAntdStyles(components);
      const charset = /<meta charset="[^"]*"\s*\/?>/i.exec(html);
      if (!charset || css.includes("</")) throw new Error(`${context.filename}: cannot place the antd styles`);
      const at = charset.index + charset[0].length;
      return `${html.slice(0, at)}\n    <style>${css}</style>${html.slice(at)}`;
    },
  };
}

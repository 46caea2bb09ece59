// Build step: the main window opens on the main layout, a chunk of its own that the entry
// only asks for once it has run. The document starts fetching that chunk and the chunks it
// imports while the entry is still loading, on the main window's route only: the progress
// window never loads the main layout.
import type { OutputBundle, OutputChunk } from "rolldown";
import type { Plugin } from "vite";

/** The files of the chunk built from `source` and of the chunks it imports, less the entry's. */
export function chunkFiles(bundle: OutputBundle, source: string): string[] {
  const chunks = new Map<string, OutputChunk>();
  for (const item of Object.values(bundle)) if (item.type === "chunk") chunks.set(item.fileName, item);
  const withImports = (files: string[]) => {
    const found = new Set<string>();
    const walk = (file: string) => {
      if (found.has(file)) return;
      found.add(file);
      chunks.get(file)?.imports.forEach(walk);
    };
    files.forEach(walk);
    return found;
  };
  const root = [...chunks.values()].find((c) => c.facadeModuleId?.endsWith(source));
  if (!root) throw new Error(`no chunk is built from ${source}`);
  const loadedByEntry = withImports([...chunks.values()].filter((c) => c.isEntry).map((c) => c.fileName));
  return [...withImports([root.fileName])].filter((file) => !loadedByEntry.has(file));
}

export default function routePreload(route: string, source: string): Plugin {
  return {
    name: "quarn-route-preload",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, context) {
        if (!context.bundle) return html;
        const hrefs = chunkFiles(context.bundle, source).map((file) => `/${file}`);
        const script =
          `<script>if (location.pathname === ${JSON.stringify(route)}) for (const href of ${JSON.stringify(hrefs)}) ` +
          `document.head.appendChild(Object.assign(document.createElement("link"), { rel: "modulepreload", href }));</script>`;
        return html.replace("</head>", `  ${script}\n  </head>`);
      },
    },
  };
}

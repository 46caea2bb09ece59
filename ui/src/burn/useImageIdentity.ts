// The identity of the chosen image folder, computed by the backend in the background:
// asked for when the folder changes (after typing has paused), then followed through
// the `image_identity` events of that folder. A run never waits for it.

import { useEffect, useState } from "react";
import { listen, type Unlisten } from "../host";
import logger from "../shell/logger";
import { getImageIdentity, type ImageIdentity, RecordsEvents } from "../records/api";

/** Typing into the field changes the path at every key: ask only once it rests. */
export const IDENTITY_ASK_DELAY_MS = 400;

export function useImageIdentity(dirPath: string): ImageIdentity | null {
  const [identity, setIdentity] = useState<ImageIdentity | null>(null);

  useEffect(() => {
    setIdentity(null);
    if (dirPath === "") return;
    let live = true;
    let unlisten: Unlisten | undefined;
    // Events and the answer may cross: a finished state is never replaced by progress.
    const take = (next: ImageIdentity) => {
      if (!live || next.dir_path !== dirPath) return;
      setIdentity((current) => (current && current.state !== "computing" && next.state === "computing" ? current : next));
    };
    const timer = setTimeout(() => {
      listen(RecordsEvents.imageIdentity, take)
        .then((u) => (live ? (unlisten = u) : u()))
        .catch((e) => logger.error("Failed to listen for the image identity:", e))
        .then(() => (live ? getImageIdentity(dirPath) : null))
        .then((answer) => answer && take(answer))
        .catch((e) => logger.error("Failed to ask for the image identity:", e));
    }, IDENTITY_ASK_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
      unlisten?.();
    };
  }, [dirPath]);

  return identity;
}

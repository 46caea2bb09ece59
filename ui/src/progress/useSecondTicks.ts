import { useEffect, useState } from "react";

/**
 * The page's clock (performance.now()), read again once a second while `ticking`, so
 * elapsed times and watchdog marks move on their own between lines.
 */
export function useSecondTicks(ticking: boolean): number {
  const [now, setNow] = useState(() => performance.now());
  useEffect(() => {
    if (!ticking) return;
    setNow(performance.now());
    const id = setInterval(() => setNow(performance.now()), 1000);
    return () => clearInterval(id);
  }, [ticking]);
  return now;
}

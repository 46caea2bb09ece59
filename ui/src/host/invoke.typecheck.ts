// Compiled, never run: `npm run build` (tsc) fails when a line marked @ts-expect-error
// compiles, so each shows a call that the declarations in ./commands refuse.

import { Commands, Events } from "./commands";
import { emitTo, invoke, listen } from "./index";
import { Internal } from "./protocol";

export async function refusedCalls(): Promise<void> {
  // @ts-expect-error: a misspelt command
  await invoke("run_quarm", { args: [] });
  // @ts-expect-error: a required argument left out
  await invoke(Commands.runQuarn);
  // @ts-expect-error: an argument of the wrong type
  await invoke(Commands.runQuarn, { args: "-p COM3" });
  // @ts-expect-error: an argument the command does not take
  await invoke(Commands.getAppVersion, { verbose: true });
  // @ts-expect-error: an argument misspelt
  await invoke(Commands.getStoragePartitions, { dirpath: "/img" });
  // @ts-expect-error: the answer is a string
  const version: number = await invoke(Commands.getAppVersion);
  // @ts-expect-error: an event nobody sends
  await listen("burn_log", () => {});
  // @ts-expect-error: the tool's output is a string
  await listen(Events.burnLogs, (line: number) => line);
  // @ts-expect-error: a page event's payload of the wrong shape
  await emitTo("burn_logs", Internal.events.runArgs, "-p COM3");
  void version;
}

export async function acceptedCalls(): Promise<void> {
  const ports: string[] = await invoke(Commands.listSerialPorts);
  const runs = await invoke(Commands.listRecentRuns);
  await invoke(Commands.listRecentRuns, { limit: 5 });
  await invoke(Commands.saveRecordsSettings, { station: "s", connection: "c" });
  await listen(Events.recordsStatus, (status) => status.waiting);
  void ports;
  void runs;
}

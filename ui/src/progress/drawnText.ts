// How a log entry is drawn. A tool that rewrites its progress with CR can have several
// updates reach us as one line ("…58%\r…59%\r…61%\n"); the browser draws a CR as
// nothing, which glues the updates into one misleading text ("58%Board 3…"). Each CR
// inside the line starts a new drawn line instead; the entry's text itself is unchanged
// (search and "Save log" see it as the tool printed it).

const INNER_CR = /\r(?!\n|$)/g;

export function drawnText(message: string): string {
  return message.includes("\r") ? message.replace(INNER_CR, "\n") : message;
}

// The one way an error becomes a line of text: what the native side and the data service reject
// with (plain strings, Error objects, { message } objects) and anything else thrown.

/** A string as it is; anything with a text `message` (an Error, a data-service error) as that message;
 *  anything else as JSON where it has one, else as String(). */
export function errorText(err: unknown): string {
  if (typeof err === "string") return err;
  if (err && typeof err === "object" && typeof (err as { message?: unknown }).message === "string") return (err as { message: string }).message;
  try {
    const json = JSON.stringify(err);
    if (typeof json === "string") return json;
  } catch {
    // a cycle or a BigInt: fall through
  }
  return String(err);
}

// Stand-in for the TEKKEN ID confirmation notice the frame mounts once: it renders and does
// nothing until its module lands.
export function TekkenIdNotice() {
  return null;
}

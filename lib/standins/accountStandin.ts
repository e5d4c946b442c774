// The frame's seam to the sign-in module (one-app windows follow each other's sign-in).
export { followSharedSignIn, trackAuthUser } from "../account/authClient";

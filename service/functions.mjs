// The service's functions (`/functions/v1/<name>`), each carried by one procedure of the migrations:
// the request body is the procedure's single `request` argument and its answer is the reply. A
// deployment serves each name with a function that calls the procedure as the caller (on Supabase: an
// edge function doing `rpc(procedure, { request: body })` with the caller's authorization header).
export const FUNCTIONS = Object.freeze({
  "wavu-whoami": "wavu_whoami",
});

// The gateway with its REST requests on worker threads (how the load benchmark runs it) answers
// exactly as with them on its own thread: the REST protocol, the roles and row rules, the bounds
// on what a user may send, and the faults, run again with two REST threads.
process.env.TORAVEL_REST_THREADS = "2";
await import("./gateway.test.mjs");
await import("./hostile.test.mjs");

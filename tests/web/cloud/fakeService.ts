// A scripted data service for the account and cloud modules: rows in memory, one session, fault hooks.
import { setDataClientSource } from "../../../lib/account/dataClient";

export interface FakeUser {
  id: string;
  email?: string;
  is_anonymous?: boolean;
  identities?: { provider: string }[];
}

interface Row {
  user_id: string;
  game_id?: string;
  data: unknown;
  updated_at: string;
  device: string;
}

type Listener = (event: string, session: unknown) => void;

export class FakeService {
  rows = new Map<string, Row>();
  session: { access_token: string; refresh_token: string; user: FakeUser } | null = null;
  listeners = new Set<Listener>();
  calls: string[] = [];
  failNext = 0;
  failMessage = "network down";
  clock: () => number;
  oauthErrors: string[] = [];
  exchangeErrors: string[] = [];
  exchanges: string[] = [];
  oauthRequests: { kind: "link" | "signIn"; provider: string; redirectTo: string; skipBrowserRedirect: boolean }[] = [];
  codeUsers = new Map<string, FakeUser>();
  rpcError: string | null = null;
  deleted: string[] = [];

  constructor(clock: () => number = () => Date.now()) {
    this.clock = clock;
  }

  signIn(user: FakeUser | null): void {
    this.session = user ? { access_token: "at-" + user.id, refresh_token: "rt-" + user.id, user } : null;
    for (const l of [...this.listeners]) l(user ? "SIGNED_IN" : "SIGNED_OUT", this.session);
  }

  key(uid: string, game?: string) {
    return game ? uid + "|" + game : uid;
  }

  row(uid: string, game?: string): Row | undefined {
    return this.rows.get(this.key(uid, game));
  }

  /** Another device saved: a new document and/or a later time on the row. */
  otherDeviceSaves(uid: string, data: unknown | undefined, at: string, game?: string): void {
    const r = this.row(uid, game);
    if (r) {
      if (data !== undefined) r.data = data;
      r.updated_at = at;
      r.device = "ブラウザ版";
    } else {
      this.rows.set(this.key(uid, game), { user_id: uid, ...(game ? { game_id: game } : {}), data, updated_at: at, device: "ブラウザ版" });
    }
  }

  private fault(): { message: string } | null {
    if (this.failNext > 0) {
      this.failNext--;
      return { message: this.failMessage };
    }
    return null;
  }

  private query(table: string) {
    // eslint-disable-next-line @typescript-eslint/no-this-alias -- the builder object's own methods take `this` as the builder
    const svc = this;
    const filters: [string, unknown][] = [];
    let op: { kind: "select" | "update" | "upsert"; values?: Row | Partial<Row>; cols?: string; ignoreDuplicates?: boolean } = { kind: "select" };
    const match = (r: Row) =>
      filters.every(([c, v]) => (c === "updated_at" ? Date.parse(String(r.updated_at)) === Date.parse(String(v)) : (r as unknown as Record<string, unknown>)[c] === v));
    const run = (single: boolean) => {
      svc.calls.push(`${op.kind} ${table}`);
      const err = svc.fault();
      if (err) return { data: null, error: err };
      const uid = svc.session?.user.id;
      const mine = [...svc.rows.values()].filter((r) => r.user_id === uid && match(r));
      const pick = (r: Row) => {
        if (!op.cols || op.cols === "*") return { ...r };
        const o: Record<string, unknown> = {};
        for (const c of op.cols.split(",")) o[c] = (r as unknown as Record<string, unknown>)[c];
        return o;
      };
      if (op.kind === "select") {
        const out = mine.map(pick);
        return { data: single ? out[0] ?? null : out, error: null };
      }
      if (op.kind === "update") {
        for (const r of mine) Object.assign(r, op.values);
        return { data: mine.map(pick), error: null };
      }
      const row = op.values as Row;
      if (row.user_id !== uid) return { data: null, error: { message: "new row violates row-level security policy" } };
      const k = svc.key(row.user_id, row.game_id);
      if (op.ignoreDuplicates && svc.rows.has(k)) return { data: [], error: null };
      svc.rows.set(k, { ...svc.rows.get(k), ...row } as Row);
      return { data: [pick(svc.rows.get(k)!)], error: null };
    };
    const builder = {
      select(cols?: string) {
        op = { ...op, cols: cols ?? "*" };
        return builder;
      },
      update(values: Partial<Row>) {
        op = { kind: "update", values };
        return builder;
      },
      upsert(values: Row, opts?: { ignoreDuplicates?: boolean }) {
        op = { kind: "upsert", values, ignoreDuplicates: opts?.ignoreDuplicates === true };
        return builder;
      },
      eq(col: string, v: unknown) {
        filters.push([col, v]);
        return builder;
      },
      maybeSingle() {
        return Promise.resolve(run(true));
      },
      then(res: (v: unknown) => unknown, rej?: (e: unknown) => unknown) {
        return Promise.resolve(run(false)).then(res, rej);
      },
    };
    return builder;
  }

  client() {
    // eslint-disable-next-line @typescript-eslint/no-this-alias -- the builder object's own methods take `this` as the builder
    const svc = this;
    return {
      from: (table: string) => svc.query(table),
      rpc: async (name: string) => {
        svc.calls.push("rpc " + name);
        if (svc.rpcError) return { data: null, error: { message: svc.rpcError } };
        if (svc.session) svc.deleted.push(svc.session.user.id);
        return { data: null, error: null };
      },
      auth: {
        storageKey: "sb-test-auth-token",
        getSession: async () => ({ data: { session: svc.session }, error: null }),
        onAuthStateChange(cb: Listener) {
          svc.listeners.add(cb);
          queueMicrotask(() => cb("INITIAL_SESSION", svc.session));
          return { data: { subscription: { unsubscribe: () => svc.listeners.delete(cb) } } };
        },
        async signInWithOAuth({ provider, options }: { provider: string; options: { redirectTo: string; skipBrowserRedirect: boolean } }) {
          svc.oauthRequests.push({ kind: "signIn", provider, ...options });
          const e = svc.oauthErrors.shift();
          return e ? { data: null, error: { message: e } } : { data: { url: `https://idp.test/authorize?provider=${provider}` }, error: null };
        },
        async linkIdentity({ provider, options }: { provider: string; options: { redirectTo: string; skipBrowserRedirect: boolean } }) {
          svc.oauthRequests.push({ kind: "link", provider, ...options });
          const e = svc.oauthErrors.shift();
          return e ? { data: null, error: { message: e } } : { data: { url: `https://idp.test/authorize?link=${provider}` }, error: null };
        },
        async exchangeCodeForSession(code: string) {
          svc.exchanges.push(code);
          const e = svc.exchangeErrors.shift();
          if (e) return { data: null, error: { message: e } };
          const user = svc.codeUsers.get(code);
          if (!user) return { data: null, error: { message: "invalid flow state, no valid flow state found" } };
          svc.signIn(user);
          return { data: { session: svc.session }, error: null };
        },
        async setSession(tokens: { access_token: string; refresh_token: string }) {
          svc.calls.push("setSession " + tokens.access_token);
          return { data: {}, error: null };
        },
        async signOut() {
          svc.calls.push("signOut");
          svc.signIn(null);
          return { error: null };
        },
      },
    };
  }

  install(url = "http://127.0.0.1:9") {
    const client = this.client();
    setDataClientSource({
      configured: () => true,
      client: async () => client as never,
      config: () => ({ url, anonKey: "anon-key" }),
    });
    return client;
  }
}

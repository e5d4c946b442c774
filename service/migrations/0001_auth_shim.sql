-- Roles, the auth schema and the claim readers the row-level security rules use.
-- On a host that already provides them (Supabase and its kin) every statement here leaves the
-- existing objects alone, so the same file applies to a plain PostgreSQL and to such a host.

DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'anon') THEN
    CREATE ROLE anon NOLOGIN NOINHERIT;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'authenticated') THEN
    CREATE ROLE authenticated NOLOGIN NOINHERIT;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'service_role') THEN
    -- The server-side key's role: it administers rows on behalf of the service, past the owner rule.
    CREATE ROLE service_role NOLOGIN NOINHERIT BYPASSRLS;
  END IF;
END
$$;

GRANT USAGE ON SCHEMA public TO anon, authenticated, service_role;

-- The sign-in service's users. A host with its own auth schema keeps its own tables and
-- functions untouched; ours hold only what the owner rule and account deletion need.
DO $$
BEGIN
  IF to_regclass('auth.users') IS NULL THEN
    CREATE SCHEMA IF NOT EXISTS auth;
    GRANT USAGE ON SCHEMA auth TO anon, authenticated, service_role;
    CREATE TABLE auth.users (
      id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
      email text,
      is_anonymous boolean NOT NULL DEFAULT false,
      raw_app_meta_data jsonb NOT NULL DEFAULT '{}'::jsonb,
      raw_user_meta_data jsonb NOT NULL DEFAULT '{}'::jsonb,
      encrypted_password text,
      created_at timestamptz NOT NULL DEFAULT now(),
      updated_at timestamptz NOT NULL DEFAULT now(),
      last_sign_in_at timestamptz
    );
    CREATE TABLE auth.identities (
      id uuid PRIMARY KEY DEFAULT gen_random_uuid(),
      user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
      provider text NOT NULL,
      provider_id text NOT NULL,
      identity_data jsonb NOT NULL DEFAULT '{}'::jsonb,
      email text,
      created_at timestamptz NOT NULL DEFAULT now(),
      updated_at timestamptz NOT NULL DEFAULT now(),
      last_sign_in_at timestamptz,
      UNIQUE (provider, provider_id)
    );
  END IF;
END
$$;

-- The claims of the request's token, set by the gateway for the transaction of each request.
DO $$
BEGIN
  IF to_regprocedure('auth.jwt()') IS NULL THEN
    CREATE FUNCTION auth.jwt() RETURNS jsonb
      LANGUAGE sql STABLE
      AS $f$ SELECT coalesce(nullif(current_setting('request.jwt.claims', true), ''), '{}')::jsonb $f$;
    GRANT EXECUTE ON FUNCTION auth.jwt() TO anon, authenticated, service_role;
  END IF;
  IF to_regprocedure('auth.uid()') IS NULL THEN
    CREATE FUNCTION auth.uid() RETURNS uuid
      LANGUAGE sql STABLE
      AS $f$ SELECT nullif(auth.jwt() ->> 'sub', '')::uuid $f$;
    GRANT EXECUTE ON FUNCTION auth.uid() TO anon, authenticated, service_role;
  END IF;
  IF to_regprocedure('auth.role()') IS NULL THEN
    CREATE FUNCTION auth.role() RETURNS text
      LANGUAGE sql STABLE
      AS $f$ SELECT nullif(auth.jwt() ->> 'role', '') $f$;
    GRANT EXECUTE ON FUNCTION auth.role() TO anon, authenticated, service_role;
  END IF;
END
$$;

-- One place for the owner rule: every user-owned table calls this once. A signed-in user sees,
-- adds, changes and removes only rows whose user_id is theirs; WITH CHECK stops a row from being
-- written under (or moved to) another user's id.
CREATE SCHEMA IF NOT EXISTS toravel_admin;
REVOKE ALL ON SCHEMA toravel_admin FROM PUBLIC;

CREATE OR REPLACE FUNCTION toravel_admin.apply_owner_rule(tbl regclass) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  EXECUTE format('ALTER TABLE %s ENABLE ROW LEVEL SECURITY', tbl);
  EXECUTE format('DROP POLICY IF EXISTS owner_select ON %s', tbl);
  EXECUTE format('DROP POLICY IF EXISTS owner_insert ON %s', tbl);
  EXECUTE format('DROP POLICY IF EXISTS owner_update ON %s', tbl);
  EXECUTE format('DROP POLICY IF EXISTS owner_delete ON %s', tbl);
  EXECUTE format('CREATE POLICY owner_select ON %s FOR SELECT TO authenticated USING (user_id = auth.uid())', tbl);
  EXECUTE format('CREATE POLICY owner_insert ON %s FOR INSERT TO authenticated WITH CHECK (user_id = auth.uid())', tbl);
  EXECUTE format('CREATE POLICY owner_update ON %s FOR UPDATE TO authenticated USING (user_id = auth.uid()) WITH CHECK (user_id = auth.uid())', tbl);
  EXECUTE format('CREATE POLICY owner_delete ON %s FOR DELETE TO authenticated USING (user_id = auth.uid())', tbl);
  EXECUTE format('REVOKE ALL ON %s FROM anon', tbl);
  EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON %s TO authenticated', tbl);
  EXECUTE format('GRANT ALL ON %s TO service_role', tbl);
END
$$;

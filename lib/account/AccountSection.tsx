// Placeholder until the accounts module lands: without a data service there is no account to show.
export function AccountSection() {
  return null;
}

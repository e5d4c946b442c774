// Placeholder until the accounts module lands: no account, so nothing to delete.
export function AccountDeletionLink() {
  return null;
}

// Stand-ins for the outside-service components the frame mounts once: the online-results
// refresher and the TEKKEN ID confirmation notice need the hosted data service, which this
// build does not configure, so they render and do nothing until their module lands.
export function ResultsRefresher() {
  return null;
}

export function TekkenIdNotice() {
  return null;
}

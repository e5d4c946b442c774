// Placeholder until the telemetry module lands: usage events go nowhere yet.
export function trackEvent(_name: string, _props?: { source?: string; detail?: string }): void {}

// Placeholder until the telemetry module lands: the feedback dialog opens nothing yet.
export function openFeedbackDialog(): void {}

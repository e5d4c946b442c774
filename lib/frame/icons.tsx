// The page's small line icons, drawn in the current text colour (no emoji font is assumed).
import type { ReactElement } from "react";

const paths: Record<string, ReactElement> = {
  user: <><circle cx="8" cy="5.5" r="2.8" /><path d="M2.5 14c.6-3 2.8-4.6 5.5-4.6s4.9 1.6 5.5 4.6" /></>,
  pin: <><path d="M6 2h4l-.6 4.2 2.6 2.3H4l2.6-2.3z" /><path d="M8 8.5V14" /></>,
  note: <><rect x="3" y="2" width="10" height="12" rx="1.5" /><path d="M5.5 5.5h5M5.5 8h5M5.5 10.5h3" /></>,
  combo: <><path d="M2 11l3-3 3 3 3-3 3 3" /><path d="M2 6l3-3 3 3 3-3 3 3" /></>,
  clip: <><rect x="2" y="3.5" width="12" height="9" rx="1.5" /><path d="M7 6.2v3.6L10 8z" /></>,
  live: <><rect x="1.5" y="4.5" width="13" height="9" rx="1.5" /><path d="M5.5 1.5L8 4.5l2.5-3" /><circle cx="8" cy="9" r="1.6" /></>,
  grid: <><rect x="2" y="2" width="5" height="5" rx="1" /><rect x="9" y="2" width="5" height="5" rx="1" /><rect x="2" y="9" width="5" height="5" rx="1" /><rect x="9" y="9" width="5" height="5" rx="1" /></>,
  focus: <><circle cx="8" cy="8" r="5.5" /><circle cx="8" cy="8" r="2" /></>,
  keyboard: <><rect x="1.5" y="4" width="13" height="8" rx="1.5" /><path d="M4 7h1M7 7h1M10 7h1M5 9.5h6" /></>,
  search: <><circle cx="7" cy="7" r="4.2" /><path d="M10.2 10.2L14 14" /></>,
  phone: <><rect x="4.5" y="1.5" width="7" height="13" rx="1.5" /><path d="M7 12.2h2" /></>,
  people: <><circle cx="6" cy="5.5" r="2.3" /><path d="M1.8 13.5c.5-2.5 2.2-3.8 4.2-3.8s3.7 1.3 4.2 3.8" /><circle cx="11" cy="5" r="1.9" /><path d="M11.2 8.8c1.7.2 2.8 1.5 3.1 3.6" /></>,
  calendar: <><rect x="2" y="3" width="12" height="11" rx="1.5" /><path d="M2 6.5h12M5.5 1.5v3M10.5 1.5v3" /></>,
  tv: <><rect x="1.5" y="3.5" width="13" height="9" rx="1.5" /><path d="M5.5 14.5h5M6 1.5l2 2 2-2" /></>,
  bell: <><path d="M4 11V7a4 4 0 018 0v4l1.5 1.5h-11z" /><path d="M6.8 14a1.3 1.3 0 002.4 0" /></>,
  swap: <><path d="M3 5h10l-2.5-2.5M13 11H3l2.5 2.5" /></>,
  helix: <><path d="M5 1.5c0 4.3 6 4.7 6 9s-2 3-2 4" /><path d="M11 1.5c0 4.3-6 4.7-6 9s2 3 2 4" /><path d="M5.8 4.5h4.4M5.8 11.5h4.4" /></>,
  pick: <><path d="M2.5 6.5C5 3 9.5 2.5 13.5 4" /><path d="M8.5 3.3L5 14" /></>,
};

export type IconName = keyof typeof paths;

export function Icon({ name, size = 14 }: { name: IconName; size?: number }) {
  return (
    <svg width={size} height={size} viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" className="sp-icon">
      {paths[name]}
    </svg>
  );
}

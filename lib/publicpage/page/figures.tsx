// The /u page cards' figures and label rows.
import type { ReactNode } from "react";

export function Figure({ label, value, sub, tone }: { label: string; value: ReactNode; sub?: ReactNode; tone?: "loss" }) {
  return (
    <div className="pp-figure">
      <div className="pp-figlabel">{label}</div>
      <div className={"pp-figvalue" + (tone === "loss" ? " pp-loss" : "")}>{value}</div>
      {sub ? <div className="pp-muted">{sub}</div> : null}
    </div>
  );
}

export function Row({ label, value }: { label: string; value: string }) {
  return (
    <div className="pp-dlrow">
      <dt>{label}</dt>
      <dd>{value}</dd>
    </div>
  );
}

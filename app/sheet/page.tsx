import { SheetShell } from "../../lib/sheetpage/SheetShell";

export default function Page() {
  return <SheetShell />;
}

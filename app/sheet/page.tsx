import { prefetchSheetPage, SheetShell } from "../../lib/sheetpage/SheetShell";

// The page's code is loaded before the first render: the sheet's data is asked for from here.
if (location.pathname.replace(/\/+$/, "") === "/sheet") prefetchSheetPage(location.search);

export default function Page() {
  return <SheetShell />;
}

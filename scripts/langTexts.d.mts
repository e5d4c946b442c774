export function langTableFromFiles(lang: "ja" | "en" | "ko"): { texts: Record<string, string>; sf6: Record<string, string> };
export function langTextsPlugin(): import("vite").Plugin;

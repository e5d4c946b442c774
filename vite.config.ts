import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { langTextsPlugin } from "./scripts/langTexts.mjs";

// One source, two builds: the mode names the game ("tekken8" or "sf6").
export default defineConfig(({ mode }) => {
  const game = mode === "sf6" ? "sf6" : "tekken8";
  const siteVerification = process.env.TORAVEL_SITE_VERIFICATION ?? "";
  return {
    base: "/",
    plugins: [
      react(),
      langTextsPlugin(),
      {
        name: "toravel-head",
        transformIndexHtml(html: string) {
          // The verification token is a setting; without one the tag is left out.
          const tag = /^[A-Za-z0-9_-]{43}$/.test(siteVerification)
            ? `<meta name="google-site-verification" content="${siteVerification}" />`
            : "";
          return html.replace("<!--site-verification-->", tag);
        },
      },
    ],
    define: {
      __TORAVEL_GAME_BUILD__: JSON.stringify(game),
      // The hosted data service's address and client key: empty unless the build sets them.
      __TORAVEL_SERVICE_URL__: JSON.stringify(process.env.TORAVEL_SERVICE_URL ?? ""),
      __TORAVEL_SERVICE_ANON_KEY__: JSON.stringify(process.env.TORAVEL_SERVICE_ANON_KEY ?? ""),
      // Where clip titles, post texts, posters and the post widget come from: empty unless set.
      __TORAVEL_CLIP_SERVICES__: JSON.stringify(
        JSON.stringify({
          videoInfo: process.env.TORAVEL_CLIP_VIDEO_INFO ?? "",
          postInfo: process.env.TORAVEL_CLIP_POST_INFO ?? "",
          poster: process.env.TORAVEL_CLIP_POSTER ?? "",
          widget: process.env.TORAVEL_CLIP_WIDGET ?? "",
        }),
      ),
    },
    build: {
      outDir: game === "sf6" ? "out-sf6" : "out",
      emptyOutDir: true,
      sourcemap: false,
      reportCompressedSize: false,
      chunkSizeWarningLimit: 4096,
    },
    logLevel: "warn",
  };
});

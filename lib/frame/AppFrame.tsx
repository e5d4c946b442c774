import type { ComponentType } from "react";
import { Route, Routes } from "react-router";

export interface FrameRoute {
  path: string;
  Page: ComponentType;
}

export function AppFrame({ routes, NotFound }: { routes: FrameRoute[]; NotFound: ComponentType }) {
  return (
    <Routes>
      {routes.map(({ path, Page }) => (
        <Route key={path} path={path} element={<Page />} />
      ))}
      <Route path="*" element={<NotFound />} />
    </Routes>
  );
}

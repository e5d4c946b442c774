import { HomePage } from "../lib/home/HomePage";

export default function Page() {
  return <HomePage />;
}

import { CharactersPage } from "../../lib/characters/CharactersPage";

export default function Page() {
  return <CharactersPage />;
}

// The pages load one language's texts as a module; the tests have every language at hand.
import { installTexts, LANGS } from "../../lib/texts/texts";
import { langTable } from "../../lib/texts/langTables";

for (const lang of LANGS) installTexts(lang, langTable(lang));

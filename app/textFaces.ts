// The families are kept with the texts; the build reads them from here.
export { TEXT_FACES } from "../lib/texts/textFaces";

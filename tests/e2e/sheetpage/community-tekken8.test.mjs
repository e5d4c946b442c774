// The community parts of the sheet page through the real client, gateway and database, in the tekken8 build (community.mjs).
import { describeSheetCommunity } from "./community.mjs";

describeSheetCommunity("tekken8");

// Every record kind is defined before a test exports, merges or wipes, as the frame does on a page.
import "../../app/recordKinds";

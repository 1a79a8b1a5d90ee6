// Mounts the page into the element "root".
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import "../styles/fonts.css";
import "../styles/palette.css";
import "../styles/base.css";
import "../styles/controls.css";
import "../styles/shell.css";
import "../styles/canvas.css";
import "../styles/blocks.css";
import "../styles/connectors.css";
import "../styles/settings.css";
import "../styles/updates.css";
import "../styles/start.css";
import "../styles/shelf.css";
import "../styles/focus.css";
import "../styles/thread.css";
import "../styles/markdown.css";
import { announceHeldPictures } from "./markdown/picturePolicy";
import { AppRoot } from "./screens/AppRoot";
import { mirrorPlace } from "./state/placeMirror";
import { offerTestAids } from "./screens/testHooks";

void offerTestAids();
void announceHeldPictures();
mirrorPlace();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);

// Mounts the page into the element "root".
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import "../styles/fonts.css";
import "../styles/palette.css";
import "../styles/base.css";
import "../styles/controls.css";
import { StartScreen } from "./shell/StartScreen";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <StartScreen />
  </StrictMode>,
);

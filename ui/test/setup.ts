import { configure } from "@testing-library/react";

// A wait for the page to reach a state is bounded only to turn a hang into a failure: the
// library's default second is within reach of a loaded machine rendering a long list.
configure({ asyncUtilTimeout: 20_000 });

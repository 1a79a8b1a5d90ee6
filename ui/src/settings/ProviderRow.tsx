// One provider in the settings dialog: its name, state chip and what the user can do in that
// state — sign in, install, add, replace or remove a key. The row's own error and notice, and
// the provider's sign-in error, go when the provider changes state.
import { useEffect, useRef, useState, type FormEvent } from "react";

import { nativeBridge } from "../bridge/nativeBridge";
import { apiKeyDelete, apiKeySet } from "../commands/commands";
import type { ProviderStatus } from "../records/records";
import { useCanvasStore } from "../state/canvasStore";
import { errorMessage } from "../state/viewActions";
import { useSignIn, useSignInStore } from "./signInStore";
import * as texts from "./texts";

type RowMessages = { setError(error: string | null): void; setNotice(notice: string | null): void };

function Chip({ state }: { state: ProviderStatus["state"] }) {
  return (
    <span className={`settings-chip settings-chip-${state}`}>
      <span className="settings-dot" aria-hidden="true" />
      {texts.CHIPS[state]}
    </span>
  );
}

function Detail({ text }: { text: string }) {
  return <p className="settings-detail">{text}</p>;
}

function InstallBlock({ command, setError }: { command: string; setError: RowMessages["setError"] }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => clearTimeout(timer.current ?? undefined), []);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(command);
    } catch {
      setError(texts.COPY_FAILED);
      return;
    }
    setCopied(true);
    clearTimeout(timer.current ?? undefined);
    timer.current = setTimeout(() => setCopied(false), texts.COPIED_MS);
  };

  return (
    <>
      <p className="settings-detail">{texts.INSTALL_HINT}</p>
      <div className="settings-install">
        <code className="settings-command">{command}</code>
        <button type="button" className="settings-copy" onClick={() => void copy()}>
          {copied ? texts.COPIED : texts.COPY}
        </button>
      </div>
    </>
  );
}

function SignInWaiting({ provider, url, setError }: { provider: string; url: string | null; setError: RowMessages["setError"] }) {
  const cancel = useSignInStore((state) => state.cancelSignIn);
  const openAgain = (address: string) =>
    nativeBridge()
      .openUrl(address)
      .catch((error) => setError(errorMessage(error)));
  return (
    <p className="settings-waiting">
      {texts.WAITING_FOR_BROWSER}
      {url && (
        <button type="button" className="link-button" onClick={() => void openAgain(url)}>
          {texts.OPEN_PAGE_AGAIN}
        </button>
      )}
      <button type="button" className="link-button" onClick={() => void cancel(provider)}>
        {texts.CANCEL}
      </button>
    </p>
  );
}

function KeyForm({ provider, onDone, messages }: { provider: ProviderStatus; onDone: () => void; messages: RowMessages }) {
  const [key, setKey] = useState("");
  const [busy, setBusy] = useState(false);

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (busy || key.trim() === "") return;
    messages.setError(null);
    messages.setNotice(null);
    setBusy(true);
    try {
      // As typed: the command trims it.
      const result = await apiKeySet(provider.id, key);
      setKey("");
      onDone();
      useCanvasStore.getState().setProviders(result.statuses);
      messages.setNotice(result.notice);
    } catch (error) {
      messages.setError(errorMessage(error));
    } finally {
      setBusy(false);
    }
  };

  const cancel = () => {
    setKey("");
    onDone();
    messages.setError(null);
  };

  return (
    <form className="settings-key" onSubmit={(event) => void save(event)}>
      <input
        type="password"
        autoComplete="off"
        autoFocus
        spellCheck={false}
        aria-label={texts.keyFieldLabel(provider.label)}
        placeholder={texts.KEY_PLACEHOLDER}
        value={key}
        onChange={(event) => setKey(event.target.value)}
      />
      <button type="submit" className="settings-primary" disabled={busy || key.trim() === ""}>
        {texts.SAVE}
      </button>
      <button type="button" className="link-button settings-text-button" onClick={cancel}>
        {texts.CANCEL}
      </button>
    </form>
  );
}

export function ProviderRow({ provider }: { provider: ProviderStatus }) {
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [busy, setBusy] = useState(false);
  const signIn = useSignIn(provider.id);
  const { startSignIn, clearSignInError } = useSignInStore.getState();

  const identity = `${provider.id}\n${provider.state}`;
  const shown = useRef(identity);
  useEffect(() => {
    if (shown.current === identity) return;
    shown.current = identity;
    setError(null);
    setNotice(null);
    clearSignInError(provider.id);
  }, [identity, provider.id, clearSignInError]);

  const remove = async () => {
    setError(null);
    setNotice(null);
    setBusy(true);
    try {
      useCanvasStore.getState().setProviders(await apiKeyDelete(provider.id));
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  const openForm = () => {
    setNotice(null);
    setFormOpen(true);
  };

  const { kind, state } = provider;
  const installCommand = texts.INSTALL_COMMANDS[provider.id];
  const shownError = error ?? signIn.error;
  const subtitle = texts.SUBTITLES[provider.id];

  return (
    <div className="settings-provider" role="group" aria-label={provider.label}>
      <div className="settings-provider-head">
        <span className="settings-name">{provider.label}</span>
        {subtitle && <span className="settings-subtitle">{subtitle}</span>}
        <Chip state={state} />
        {kind === "cli" && state === "signedOut" && !signIn.running && (
          <button
            type="button"
            className="settings-primary"
            onClick={() => {
              setError(null);
              void startSignIn(provider.id);
            }}
          >
            {texts.SIGN_IN}
          </button>
        )}
        {kind === "apiKey" && state === "ready" && (
          <button type="button" className="link-button settings-text-button" disabled={busy} onClick={() => void remove()}>
            {texts.REMOVE}
          </button>
        )}
        {kind === "apiKey" && (state === "noKey" || state === "error") && !formOpen && (
          <button type="button" className="link-button settings-text-button" onClick={openForm}>
            {state === "noKey" ? texts.ADD_KEY : texts.REPLACE_KEY}
          </button>
        )}
      </div>
      {kind === "cli" && signIn.running && <SignInWaiting provider={provider.id} url={signIn.url} setError={setError} />}
      {kind === "cli" && state === "notInstalled" && installCommand && <InstallBlock command={installCommand} setError={setError} />}
      {(state === "error" || (state === "notInstalled" && (kind !== "cli" || !installCommand))) && <Detail text={provider.detail} />}
      {kind === "apiKey" && formOpen && <KeyForm provider={provider} onDone={() => setFormOpen(false)} messages={{ setError, setNotice }} />}
      {shownError && (
        <p className="settings-error" role="alert">
          {shownError}
        </p>
      )}
      {notice && <p className="settings-notice">{notice}</p>}
    </div>
  );
}

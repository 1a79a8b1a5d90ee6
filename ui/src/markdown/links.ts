// Which link addresses survive: first the filter every address passes, then which links stay
// links (the opener only opens web and mail addresses).

const SAFE_SCHEME = /^(https?|ircs?|mailto|xmpp)$/i;

// An address with a scheme outside the safe ones becomes empty; one without a scheme (no colon,
// or a colon only after the path, query or fragment has begun) passes as it is.
export function filterAddress(address: string): string {
  const colon = address.indexOf(":");
  if (colon < 0) return address;
  const slash = address.search(/[/?#]/);
  if (slash >= 0 && slash < colon) return address;
  return SAFE_SCHEME.test(address.slice(0, colon)) ? address : "";
}

export function isOpenableLink(href: string | undefined): href is string {
  return href !== undefined && /^(https?|mailto):/i.test(href);
}

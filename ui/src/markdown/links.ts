// Which link addresses stay links: the opener only opens web and mail addresses.
export function isOpenableLink(href: string | undefined): href is string {
  return href !== undefined && /^(https?|mailto):/i.test(href);
}

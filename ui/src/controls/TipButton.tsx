// A button whose tooltip shows below it on hover or keyboard focus (never when disabled).
import type { ButtonHTMLAttributes, ReactNode } from "react";

export interface TipButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  label: string;
  tip?: string;
  tipSide?: "below" | "below-end";
  className?: string;
  children?: ReactNode;
}

export function TipButton({ label, tip, tipSide = "below", className, children, ...rest }: TipButtonProps) {
  return (
    <button {...rest} type="button" className={className ? `tip-button ${className}` : "tip-button"} aria-label={label}>
      {children}
      <span className={`tip tip-${tipSide}`} aria-hidden="true">
        {tip ?? label}
      </span>
    </button>
  );
}

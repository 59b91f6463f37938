package com.brivanta.velvetcove;

/**
 * A host activity that falls short: no showAd at all, getUniqueID answers null and
 * hideAd throws after it is written down. The game must carry on regardless.
 */
public final class PartialActivity {
    private static final StringBuilder log = new StringBuilder();

    private PartialActivity() {}

    /** Asks for an ad of the given kind to be loaded. */
    public static void loadAd(int kind) { AppActivity.record(log, "loadAd:" + kind); }

    /** Writes the call down, then fails. */
    public static void hideAd(int kind) {
        AppActivity.record(log, "hideAd:" + kind);
        throw new IllegalStateException("no ad to hide");
    }

    /** Has no id to give. */
    public static String getUniqueID() {
        AppActivity.record(log, "getUniqueID");
        return null;
    }

    /** Every call so far, oldest first, comma-separated. */
    public static String calls() {
        synchronized (log) { return log.toString(); }
    }

    /** Forgets the calls so far. */
    public static void reset() {
        synchronized (log) { log.setLength(0); }
    }
}

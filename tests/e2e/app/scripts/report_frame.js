report({page: 'report', where: 'frame', round: new URLSearchParams(location.search).get('round'),
        desktop_type: typeof window.__HV_DESKTOP__, desktop: String(window.__HV_DESKTOP__),
        open_type: typeof window.__hvOpenExternal, print_native: isNative(window.print),
        title: document.title});

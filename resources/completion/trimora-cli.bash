# bash completion for trimora-cli                                    -*- shell-script -*-
# SPDX-License-Identifier: GPL-3.0-or-later

_trimora_cli_pictures()
{
    # Pictures by their extensions, any letter case, and folders to go into.
    local IFS=$'\n'
    local pattern='@(jpg|jpeg|jpe|jfif|png|gif|tif|tiff|bmp|dib|ico|cur|wmf|webp|heic|heif|hif|avif|jxl)'
    local saved
    saved=$(shopt -p extglob nocaseglob nocasematch)
    shopt -s extglob nocaseglob nocasematch
    COMPREPLY+=($(compgen -d -- "$1"))
    COMPREPLY+=($(compgen -f -X "!*.$pattern" -- "$1"))
    eval "$saved"
}

_trimora_cli()
{
    local cur prev
    COMPREPLY=()
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    local options="--output --color --tolerance --fuzz --dust --shading --scanner-edges --preset --lossless-jpeg --margin --edges --jobs
        --files-from -0 --null --report --dry-run --skip-existing --shard --quiet --help --version"

    case $prev in
        --output)
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        --files-from|--report)
            COMPREPLY=($(compgen -f -- "$cur"))
            [ -z "$cur" ] && COMPREPLY+=(-)
            return
            ;;
        --dust)
            COMPREPLY=($(compgen -W "off isolated" -- "$cur"))
            return
            ;;
        --preset)
            COMPREPLY=($(compgen -W "auto" -- "$cur"))
            return
            ;;
        --color)
            COMPREPLY=($(compgen -W "auto white black gray grey silver red green blue yellow cyan magenta
                lightgray lightgrey darkgray darkgrey whitesmoke ivory beige linen snow floralwhite oldlace
                antiquewhite seashell ghostwhite mintcream azure aliceblue lavender honeydew cornsilk
                navy maroon olive teal purple orange brown pink" -- "$cur"))
            return
            ;;
        --edges)
            # A comma-separated list: complete the side after the last comma.
            local done=${cur%,*} part=${cur##*,}
            [ "$done" = "$cur" ] && done="" || done="$done,"
            COMPREPLY=($(compgen -P "$done" -W "top right bottom left" -- "$part"))
            compopt -o nospace 2>/dev/null
            return
            ;;
        --tolerance|--fuzz|--margin|--jobs|--shard)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    _trimora_cli_pictures "$cur"
}

complete -o filenames -F _trimora_cli trimora-cli
